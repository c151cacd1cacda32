<VehicleFile>
	<VersionNumber>1.000000</VersionNumber>
	<Type>1</Type>
	<ModelName>Truck_Cargo</ModelName>
	<WeaponCount>2</WeaponCount>
	<Weapon WeaponType = "0" WeaponFilename = "rifle_ar7.gun"/>
	<Weapon WeaponType = "0" WeaponFilename = "launcher_gl1.gun"/>
	<BodyMass>4500</BodyMass>
	<WheelMass>60</WheelMass>
	<SuspensionStrength>220</SuspensionStrength>
	<Acceleration>0.8</Acceleration>
	<Deacceleration>0.6</Deacceleration>
	<TopSpeed>14</TopSpeed>
	<TurningSpeed>0.436332</TurningSpeed>
</VehicleFile>
